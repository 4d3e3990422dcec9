// Small text helpers. Case is folded for ASCII letters only, so that no locale or code page changes an order.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qor {

/// Orders two texts as if both were lower case: negative, 0 or positive like strcmp.
int CompareNoCase(std::string_view a, std::string_view b);
/// Whether two texts are the same but for case.
bool EqualsNoCase(std::string_view a, std::string_view b);

/// An ordering predicate over text pointers, for sorting arrays of names: whether *a comes after *b ignoring case.
/// A null pointer, or a pointer to null, counts as the empty text.
bool CompareNoCaseGreater(const char* const* a, const char* const* b);
/// Whether *a and *b are the same but for case; null counts as the empty text.
bool EqualsNoCase(const char* const* a, const char* const* b);

/// A zero-terminated copy of `text`; null gives an empty text.
std::unique_ptr<char[]> DuplicateString(const char* text);

/// Makes `text` at least `size` characters long, filling what it adds with zeros, and returns its buffer, which the
/// caller may write up to that size. A size of 0 or less leaves the text as it is.
char* GetStringBuffer(std::string& text, std::ptrdiff_t size);

}  // namespace qor
