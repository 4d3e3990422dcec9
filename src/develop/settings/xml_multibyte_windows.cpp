#include "develop/settings/xml_multibyte.h"

#include "platform/win32_types.h"

namespace qor {

// Some code pages (Johab among them) give trail bytes the values of "<", "=", ">" and "?".
bool IsXMLLeadByte(char byte) { return IsDBCSLeadByte(static_cast<BYTE>(byte)) != 0; }

}  // namespace qor
