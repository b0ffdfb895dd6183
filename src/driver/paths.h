#pragma once
// Paths of the card directory: a directory and a file name joined with "/".

#include <string>
#include <string_view>

namespace plov {

// The directory joined with the file name: the bare name when the directory is
// empty, otherwise the directory, one "/" unless it already ends in "/", and
// the name.
std::string JoinPath(std::string_view directory, std::string_view name);

// The directory part of a path with its trailing "/", or "" when the path is a
// bare name (the current directory). JoinPath(DirectoryOfPath(p), x) names x
// beside p.
std::string DirectoryOfPath(std::string_view path);

}  // namespace plov
