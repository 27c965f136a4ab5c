#pragma once

namespace velmora {

// True for a letter of any script, a decimal digit of any script, or a combining
// mark (Unicode general categories L*, Nd and M*); ASCII keeps only a-z, A-Z, 0-9.
bool is_letter_digit_or_mark(char32_t code_point);

}  // namespace velmora
