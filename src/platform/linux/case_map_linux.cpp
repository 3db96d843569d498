// Unicode simple case mappings from the C library's UTF-8 character tables.
#include <locale.h>
#include <wctype.h>

#include "platform/platform.h"

namespace platform {
namespace {

// The C.UTF-8 tables carry the case mappings of all of Unicode and need no installed
// locale; without them only ASCII letters change case.
locale_t utf8_ctype() {
  static const locale_t loc = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

uint32_t lower_code_point(uint32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  locale_t loc = utf8_ctype();
  if (loc == static_cast<locale_t>(0)) return cp;
  return static_cast<uint32_t>(::towlower_l(static_cast<wint_t>(cp), loc));
}

uint32_t upper_code_point(uint32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
  locale_t loc = utf8_ctype();
  if (loc == static_cast<locale_t>(0)) return cp;
  return static_cast<uint32_t>(::towupper_l(static_cast<wint_t>(cp), loc));
}

}  // namespace platform
