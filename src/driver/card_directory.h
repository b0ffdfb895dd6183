#pragma once
// The card directory must be usable before the card is shown: the card
// text, the card data file and the settings file are all written there.

#include <string>

namespace plov {

// Empty when the directory (empty: the current directory) exists, is a
// directory and the user may create files in it; otherwise the one line that
// tells what is wrong with it, naming it.
std::string CardDirectoryProblem(const std::string& directory);

}  // namespace plov
