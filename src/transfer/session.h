#pragma once
// The transfer session: one registration from modem search to hang-up.
// RegisterByModem finds a modem on COM1-COM4, dials, logs in to the
// receiving system, sends the card data file in acknowledged blocks, hangs
// up and returns one result code. Progress goes through the status output
// to the program's callback, which is also where Escape is noticed.

#include <cstdint>

#include "transfer/result_codes.h"
#include "transfer/status.h"

namespace plov {

inline constexpr int kCustomerCodeSize = 100;
inline constexpr int kPortTextSize = 2;
inline constexpr const char* kCustomerPrefix = "058";
inline constexpr const char* kNoLogonId = "NO_ID";
inline constexpr int kLoginAttempts = 20;
inline constexpr int kBlockTries = 3;
inline constexpr int kPlovProtocol = 2;

// Option bits: search only the first port, search ports that share the
// mouse's IRQ, dial with pulses.
inline constexpr int16_t kOptionFirstPortOnly = 1;
inline constexpr int16_t kOptionMouseIrqPorts = 2;
inline constexpr int16_t kOptionPulseDial = 4;

// "058" and the logon identifier up to its first blank ("NO_ID" when empty),
// as BuildCustomerCode left it. It and the session's buffers live in one
// process-wide SessionState (see pc/scoped.h).
const char* CustomerCode();
struct SessionState;

ResultCode RegisterByModem(StatusCallbackFn callback, int16_t maxStatusLevel,
                           const char* dataFilePath, const char* number, const char* logonId,
                           int16_t dialAttempts, int16_t connectTimeout, int16_t firstPort,
                           int32_t baudRate, int16_t protocolType, int16_t blockSize,
                           int16_t optionBits);

// Releases the session buffers, the match slots, the timers and the status
// output, takes the break guards away and clears the session flags.
// Returns code unchanged.
ResultCode SessionCleanup(ResultCode code);

// The argument checks at entry, for the session and its tests.
int16_t CheckStatusLevel(int16_t level);
int16_t CheckFirstPort(int16_t port);
int32_t CheckBaudRate(int32_t rate);
int16_t CheckProtocolType(int16_t type);
int16_t CheckBlockSize(int16_t size);
// Fills the customer code from a logon identifier.
void BuildCustomerCode(const char* logonId);

}  // namespace plov
