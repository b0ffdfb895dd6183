#pragma once
// plovrecv's log: the tools' one logger (util/log.h) under the name
// "plovrecv", its lines left to the journal's stamps when stderr leads there.

namespace plovrecv {

[[gnu::format(printf, 1, 2)]] void Log(const char* format, ...);

}  // namespace plovrecv
