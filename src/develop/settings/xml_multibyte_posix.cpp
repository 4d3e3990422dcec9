#include "develop/settings/xml_multibyte.h"

namespace qor {

// The multibyte character sets of these systems keep every byte below 0x80 for itself, so no byte that a scan looks
// for can be part of a longer character.
bool IsXMLLeadByte(char) { return false; }

}  // namespace qor
