// The analyze and analyze-diff exchanges.
#include "ai_analyzer/analysis_client.h"

#include <fmt/format.h>

#include <array>
#include <exception>

#include "ai_analyzer/http_client.h"
#include "ai_analyzer/json_reader.h"
#include "ai_analyzer/json_writer.h"
#include "utils/thread.h"

namespace {

// Longest raw reply, in bytes, that body_excerpt quotes in a parse-failure text.
constexpr std::size_t EXCERPT_BYTES = 200;

// The service's users read Simplified Chinese error texts in every UI language.
std::string exchange_failed(std::string_view description) {
  return fmt::format("AI 分析失败，请稍后重试: {}", description);
}

// Reads the array form of an answer: exactly two strings, taken as text and then model. `[]`, a
// one-string array and a three-string array each fail with a length message. A token after the
// first string that is neither ',' nor ']' fails through expect, naming what was wanted.
ServerResponse read_pair_array(JsonReader& reader) {
  reader.expect('[', "an array");
  ServerResponse answer;
  if (reader.peek() == ']') reader.fail("invalid length 0, expected an array of two strings");
  answer.text = reader.read_string();
  if (!reader.try_consume(',')) {
    reader.expect(']', "',' or ']'");
    reader.fail("invalid length 1, expected an array of two strings");
  }
  answer.model = reader.read_string();
  if (!reader.try_consume(']')) {
    if (reader.peek() == ',') reader.fail("invalid length, expected an array of two strings");
    reader.expect(']', "']'");
  }
  return answer;
}

// The first character picks the form. '[' means the two-string array; anything else must open an
// object. In the object, "text" and "model" are both required, and a missing one is reported by
// name.
ServerResponse read_answer(JsonReader& reader) {
  char first = reader.peek();
  if (first == '[') return read_pair_array(reader);
  expect_object_start(reader);
  std::array<StringMember, 2> members{StringMember{"text"}, StringMember{"model"}};
  read_string_members(reader, members);
  for (const StringMember& m : members) {
    if (!m.seen) reader.fail(fmt::format("missing member \"{}\"", m.name));
  }
  return ServerResponse{std::move(*members[0].value), std::move(*members[1].value)};
}

// Sends one request to `path` and turns every failure into a user-facing text. The failures are a
// failed serialization, a 401 status, a read failure, any other HTTP failure, or a reply that does
// not parse. For an unparsed reply, the text quotes the start of the raw reply.
AnalysisResult exchange(const ServiceConnection& connection, std::string_view path,
                        std::expected<std::string, std::string> body) {
  if (!body) return std::unexpected(fmt::format("JSON 序列化失败: {}", body.error()));
  auto reply = service_exchange(connection, HttpRequest{path, std::move(*body), ANALYSIS_TIMEOUT});
  if (!reply) {
    const HttpFailure& f = reply.error();
    // Only a 401 has its own text; other statuses go to the generic failure with `f.description`.
    if (f.kind == HttpFailureKind::Status && f.status == 401) {
      return std::unexpected("AI 服务不可用（认证失败）");
    }
    if (f.kind == HttpFailureKind::Read) {
      return std::unexpected(fmt::format("读取响应失败: {}", f.description));
    }
    return std::unexpected(exchange_failed(f.description));
  }
  auto answer = parse_server_response(*reply);
  if (!answer) {
    return std::unexpected(
        fmt::format("解析响应失败: {} — 原始: {}", answer.error(), body_excerpt(*reply)));
  }
  return answer;
}

// Runs `make_result` and sends what it gives; an exception becomes a failure text, so the
// receiver always hears once from a worker that ran.
template <class Fn>
void run_and_send(const Sender<AnalysisResult>& tx, Fn&& make_result) {
  AnalysisResult result;
  try {
    result = make_result();
  } catch (const std::exception& e) {
    result = std::unexpected(exchange_failed(e.what()));
  } catch (...) {
    result = std::unexpected(exchange_failed("internal error"));
  }
  // The send sits outside the try, so the result is sent once whether `make_result` returned or
  // threw.
  tx.send(std::move(result));
}

}  // namespace

// Parses a whole reply. expect_end rejects anything after the answer, and a JsonError becomes its
// message; other exceptions are not caught here.
std::expected<ServerResponse, std::string> parse_server_response(std::string_view body) {
  try {
    JsonReader reader(body);
    ServerResponse answer = read_answer(reader);
    reader.expect_end();
    return answer;
  } catch (const JsonError& e) {
    return std::unexpected(e.message);
  }
}

// Returns a view into `body`, valid only while the body lives. Take a 300-byte body whose byte 200
// continues a character begun at byte 198: `end` falls back from 200 to 198, and the excerpt is
// the first 198 bytes. Index 200 exists because the body is longer than 200 bytes.
std::string_view body_excerpt(std::string_view body) {
  if (body.size() <= EXCERPT_BYTES) return body;
  std::size_t end = EXCERPT_BYTES;
  // Back off over continuation bytes so that the cut falls between two characters.
  while (end > 0 && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80) --end;
  return body.substr(0, end);
}

// The overloads that take a connection use it as given. Those without one load it inside the
// worker, so a load failure or exception also reaches the receiver as a text.
void analyze_worker(AnalyzeRequest request, Sender<AnalysisResult> tx,
                    const ServiceConnection& connection) {
  run_and_send(tx,
               [&] { return exchange(connection, "/v1/analyze", write_analyze_body(request)); });
}

void analyze_worker(AnalyzeRequest request, Sender<AnalysisResult> tx) {
  run_and_send(tx, [&]() -> AnalysisResult {
    auto connection = load_service_connection();
    if (!connection) return std::unexpected(exchange_failed(connection.error()));
    return exchange(*connection, "/v1/analyze", write_analyze_body(request));
  });
}

void analyze_diff_worker(AnalyzeDiffRequest request, Sender<AnalysisResult> tx,
                         const ServiceConnection& connection) {
  run_and_send(tx, [&] {
    return exchange(connection, "/v1/analyze-diff", write_analyze_diff_body(request));
  });
}

void analyze_diff_worker(AnalyzeDiffRequest request, Sender<AnalysisResult> tx) {
  run_and_send(tx, [&]() -> AnalysisResult {
    auto connection = load_service_connection();
    if (!connection) return std::unexpected(exchange_failed(connection.error()));
    return exchange(*connection, "/v1/analyze-diff", write_analyze_diff_body(request));
  });
}

// Each spawner makes a channel and moves the request and sender, plus any given connection, into a
// detached thread. It returns the receiver, which hears once from run_and_send when the worker has
// run.
Receiver<AnalysisResult> spawn_analysis_request(AnalyzeRequest request) {
  auto [tx, rx] = make_channel<AnalysisResult>();
  spawn_detached(
      [request = std::move(request), tx = std::move(tx)] { analyze_worker(request, tx); });
  return std::move(rx);
}

Receiver<AnalysisResult> spawn_analysis_request(AnalyzeRequest request,
                                                ServiceConnection connection) {
  auto [tx, rx] = make_channel<AnalysisResult>();
  spawn_detached([request = std::move(request), tx = std::move(tx),
                  connection = std::move(connection)] { analyze_worker(request, tx, connection); });
  return std::move(rx);
}

Receiver<AnalysisResult> spawn_analysis_diff_request(AnalyzeDiffRequest request) {
  auto [tx, rx] = make_channel<AnalysisResult>();
  spawn_detached(
      [request = std::move(request), tx = std::move(tx)] { analyze_diff_worker(request, tx); });
  return std::move(rx);
}

Receiver<AnalysisResult> spawn_analysis_diff_request(AnalyzeDiffRequest request,
                                                     ServiceConnection connection) {
  auto [tx, rx] = make_channel<AnalysisResult>();
  spawn_detached(
      [request = std::move(request), tx = std::move(tx), connection = std::move(connection)] {
        analyze_diff_worker(request, tx, connection);
      });
  return std::move(rx);
}
