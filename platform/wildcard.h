// DOS wildcard names: matching and rename templates, by the 8.3 rules.
//
// A name is split into a base and an extension at its last dot (a leading dot belongs to the base;
// "." and ".." have no extension). In each field '?' matches any one character or the end of the
// field, '*' matches the rest of the field, other characters match themselves regardless of ASCII
// case. So "*.*" matches everything, "*" and "*." only names without an extension, "A?.TXT" both
// "A.TXT" and "AB.TXT". For a valid 8.3 name the pattern's fields are cut to 8 and 3 characters, as
// DOS did ("ABCDEFGHIJ.TXT" matches "ABCDEFGH.TXT"); other host names are matched with whole fields.
#pragma once
#include <string>
#include <string_view>

namespace zent {

// A valid 8.3 name: base of 1-8 characters, optional extension of 1-3, one dot at most, no leading
// dot (letter case does not matter).
bool is_dos_83(std::string_view name);

// Whether a file name (no directory) matches a pattern (no directory).
bool dos_match(std::string_view pattern, std::string_view name);

// The new name a rename template gives a file: in each field '?' takes the old name's character at
// that place (nothing beyond its end), '*' takes the rest of the old field, other characters stand
// for themselves. "*.BAK" makes "REPORT.TXT" into "REPORT.BAK"; "A?C.*" makes "XYZW.DAT" "AYC.DAT".
std::string dos_apply_template(std::string_view pattern, std::string_view old_name);

}  // namespace zent
