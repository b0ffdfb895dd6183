#pragma once
// Unique file names from a template whose last six characters are "X": the six
// become two capitals, a point and three capitals (AA.AAA to ZZ.ZZZ), and the
// first such name in alphabetical order whose file does not exist is taken.
// "PLOVXXXXXX" gives PLOVAA.AAA, then PLOVAA.AAB, and so on.

#include <string>
#include <string_view>

namespace plov {

// The first free name for the template in the directory (joined as JoinPath
// does; empty for the current directory). Returns the bare name, or "" when
// the template does not end in six "X", every name is taken, or whether a
// name is taken can't be told (the directory can't be searched).
std::string UniqueName(std::string_view directory, std::string_view nameTemplate);

}  // namespace plov
