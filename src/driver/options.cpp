/*
 * Parses the command line in one pass, applying each option to the run state or the publisher
 * block as it is met, so later options see what earlier ones set.
 */
#include "driver/options.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "card/record.h"
#include "driver/paths.h"

namespace plov {

void ShowUsage() {
  std::fputs(
      "usage:   plovcard\n"
      "                   -a            search COM1-4 regardless of CMOS\n"
      "                   -f <dirname>  specify dir to write card\n"
      "                   -i <logon id> specify logon id for RECEIVER\n"
      "                   -d            delete file after registration\n",
      stdout);
  std::fflush(stdout);
}

OptionsOutcome ReadOptions(int argc, const char* const* argv, RunState& run, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Arguments not starting with '-' are skipped, and only the next character is read and
    // lowercased, so "-F" and "-fx" both act as -f.
    if (arg[0] != '-') continue;
    char option = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
    switch (option) {
      case '?':
        // Returns at once, so nothing after -? takes effect.
        ShowUsage();
        return OptionsOutcome::kUsageShown;
      case 'd':
        run.deleteCardText = true;
        break;
      case 'f':
      case 'i': {
        if (i + 1 >= argc) {
          *error = std::string("option -") + option + " needs a value";
          return OptionsOutcome::kBadArguments;
        }
        // The next argument is taken as the value even when it starts with '-', and i moves past
        // it.
        std::string value = argv[++i];
        size_t limit = option == 'f' ? kCardDirectoryMax : kLogonIdMax;
        // A directory names the same paths with or without its trailing "/",
        // so that one does not count.
        size_t length = value.size();
        // Only the counted length shrinks; the value is stored with its '/', and "/" alone still
        // counts 1.
        if (option == 'f' && length > 1 && value.back() == '/') --length;
        if (length > limit) {
          *error = option == 'f' ? "the card directory may have at most 68 characters"
                                 : "the logon identifier may have at most 24 characters";
          return OptionsOutcome::kBadArguments;
        }
        if (option == 'f') {
          run.cardDirectory = value;
        } else {
          ThePublisher().logonId.Set(value);
        }
        break;
      }
      case 't': {
        // Uses the card directory as set so far, so a -f given after -t does not change where the
        // test file is looked for.
        std::string path = JoinPath(run.cardDirectory, kTestFileName);
        std::error_code ec;
        // An error while checking counts as the file being missing.
        if (!std::filesystem::exists(path, ec)) {
          std::fprintf(stderr, "Super-secret test mode requires file \"%s\"\n", path.c_str());
          return OptionsOutcome::kTestFileMissing;
        }
        run.testMode = true;
        run.dataFilePath = path;
        break;
      }
      default:  // -a and unknown letters: accepted, no effect
        break;
    }
  }
  return OptionsOutcome::kRun;
}

}  // namespace plov
