// The strict JSON parse: the library's SAX parser feeding a value builder that checks keys
// and depth as it goes.
#include "utils/strict_json.h"

#include <exception>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

// Builds the value tree like the library's own builder, but stops at the first repeated key or
// container nested too deep, keeping a text that says what and where.
class StrictBuilder : public nlohmann::json_sax<json> {
 public:
  StrictBuilder(json& root, const StrictJsonRules& rules) : m_root(root), m_rules(rules) {}

  const std::string& error() const { return m_error; }

  bool null() override { return scalar(json(nullptr)); }
  bool boolean(bool v) override { return scalar(json(v)); }
  bool number_integer(number_integer_t v) override { return scalar(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(json(v)); }
  bool string(string_t& v) override { return scalar(json(std::move(v))); }
  bool binary(binary_t&) override { return fail("binary values are not JSON text"); }

  bool start_object(std::size_t) override { return skipping_opens() || open(json::object()); }
  bool start_array(std::size_t) override { return skipping_opens() || open(json::array()); }
  bool end_object() override { return skipping_closes() || close(); }
  bool end_array() override { return skipping_closes() || close(); }

  bool key(string_t& k) override {
    if (m_skip_depth > 0) return true;
    Frame& top = m_stack.back();
    if (m_rules.keep_member != nullptr && !m_rules.keep_member(schema_path(), k)) {
      m_skip_next = true;
      return true;
    }
    if (top.value->contains(k)) return fail("repeated key \"" + k + "\" in " + path_text(false));
    top.key = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    return fail(ex.what());
  }

 private:
  struct Frame {
    json* value;
    std::string key;  // the member being read, for objects
  };

  // A value where it is skipped is dropped; otherwise added.
  bool scalar(json value) {
    if (m_skip_depth > 0) return true;
    if (std::exchange(m_skip_next, false)) return true;
    return add(std::move(value)) != nullptr;
  }

  // True when the container opened is part of a skipped value.
  bool skipping_opens() {
    if (m_skip_depth > 0 || std::exchange(m_skip_next, false)) {
      ++m_skip_depth;
      return true;
    }
    return false;
  }

  bool skipping_closes() {
    if (m_skip_depth == 0) return false;
    --m_skip_depth;
    return true;
  }

  // The kept object on top of the stack, named as `keep_member` is told.
  std::string schema_path() const {
    std::string out;
    for (size_t i = 0; i + 1 < m_stack.size(); ++i) {
      const Frame& f = m_stack[i];
      if (f.value->is_array()) {
        out += "[]";
      } else {
        if (!out.empty()) out += '.';
        out += f.key;
      }
    }
    return out;
  }

  bool fail(std::string text) {
    if (m_error.empty()) m_error = std::move(text);
    return false;
  }

  json* add(json value) {
    if (m_stack.empty()) {
      m_root = std::move(value);
      return &m_root;
    }
    Frame& top = m_stack.back();
    if (top.value->is_array()) {
      top.value->push_back(std::move(value));
      return &top.value->back();
    }
    return &((*top.value)[top.key] = std::move(value));
  }

  bool open(json container) {
    if (m_rules.max_depth != 0 && m_stack.size() >= m_rules.max_depth) {
      return fail("values nested more than " + std::to_string(m_rules.max_depth) + " levels deep at " +
                  path_text(true));
    }
    json* slot = add(std::move(container));
    m_stack.push_back({slot, {}});
    return true;
  }

  bool close() {
    m_stack.pop_back();
    return true;
  }

  // Where a value sits, as "<root>.tree[0].d[2]": the innermost open container, or with
  // `child` the value about to be added to it.
  std::string path_text(bool child) const {
    std::string out(m_rules.root_name);
    for (size_t i = 0; i < m_stack.size(); ++i) {
      if (i + 1 == m_stack.size() && !child) break;
      const Frame& f = m_stack[i];
      if (f.value->is_array()) {
        // An open inner container is already the array's last element.
        size_t index = f.value->size() - (i + 1 < m_stack.size() ? 1 : 0);
        out += "[" + std::to_string(index) + "]";
      } else {
        out += "." + f.key;
      }
    }
    return out;
  }

  json& m_root;
  const StrictJsonRules& m_rules;
  std::vector<Frame> m_stack;
  std::string m_error;
  bool m_skip_next = false;  // the next value belongs to a member that is not kept
  size_t m_skip_depth = 0;   // containers of a skipped value still open
};

}  // namespace

std::expected<json, StrictJsonFault> parse_strict_json(std::string_view text, const StrictJsonRules& rules) {
  if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected(StrictJsonFault{"NUL byte at byte " + std::to_string(nul), false});
  }
  json root;
  StrictBuilder builder(root, rules);
  bool ok = false;
  try {
    ok = json::sax_parse(text, &builder, json::input_format_t::json, true, false);
  } catch (const std::exception& ex) {
    return std::unexpected(StrictJsonFault{ex.what(), true});
  }
  if (!ok) return std::unexpected(StrictJsonFault{builder.error(), false});
  return root;
}
