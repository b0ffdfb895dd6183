#include "transfer/block_sender.h"

#include <cstdio>
#include <memory>
#include <new>
#include <span>

#include "codec/block_codec.h"
#include "modem/ttrap.h"
#include "serial/comm.h"
#include "serial/timing.h"
#include "transfer/result_codes.h"
#include "transfer/session_flags.h"
#include "transfer/status.h"
#include "util/file_ptr.h"

namespace plov {

namespace {

constexpr const char* kEnd = nullptr;
constexpr const char kAckText[] = {static_cast<char>(kAck), '\0'};
constexpr const char kNakText[] = {static_cast<char>(kNak), '\0'};

// Puts the whole block into the transmit ring; a full ring is given a
// quarter of a second per partial write to drain. False when the user
// aborted while the ring was full.
bool WriteBlock(const uint8_t* block, int n) {
  int left = n;
  int w = CommWriteString(block, left);
  while (w < left) {
    ReportStatus(kLevelTrace, kMsgNone, "_CommWriteString() wrote %d of %d bytes", w, left);
    block += w;
    left -= w;
    if (TheSessionFlags().abortPending) return false;
    DelayMs(kPartialWriteDelayMs);
    w = CommWriteString(block, left);
  }
  return true;
}

// Sends one encoded block and waits for its answer: 0 on ACK, 108 when the
// tries ran out or a wait failed, 110 when aborted.
int16_t SendAndConfirm(const uint8_t* block, int n, int tries, int32_t timeout) {
  ReportStatus(kLevelTrace, kMsgNone, "sending a block...");
  if (!WriteBlock(block, n)) return kResultAborted;
  int t = tries;
  while (t > 0) {
    ReportStatus(kLevelTrace, kMsgNone, "waiting for ACK/NAK...");
    int r = ttrap(timeout, kAckText, kNakText, kEnd);
    switch (r) {
      case 0:
        ReportStatus(kLevelTrace, kMsgNone, "we got ACKed!");
        return kResultOk;
      case 1:
        ReportStatus(kLevelTrace, kMsgNone, "we got NAKed!");
        if (--t > 0) {
          ReportStatus(kLevelTrace, kMsgNone, "re-sending a block...");
          if (!WriteBlock(block, n)) return kResultAborted;
        }
        break;
      case kWaitTimedOut:
        ReportStatus(kLevelTrace, kMsgNone, "we timed out!");
        --t;
        break;
      case kWaitAborted:
        return kResultAborted;
      default:  // -1 and 123
        ReportStatus(kLevelTrace, kMsgNone, "a ttrap error occurred!");
        return kResultBlockNotAcknowledged;
    }
  }
  return kResultBlockNotAcknowledged;
}

}  // namespace

int16_t BlockTimeout(int32_t rate, int16_t blockSize) {
  if (blockSize == 0 || rate < 10) return 0;
  return static_cast<int16_t>(blockSize / (rate / 10) + 4);
}

int16_t SendCardFile(const char* path, char* key, int tries, int encodingType, int16_t blockSize,
                     int16_t seconds) {
  ReportStatus(kLevelTrace, kMsgNone, "transmission blocksize = %d, timeout = %d", blockSize,
               seconds);
  util::FilePtr file(path != nullptr ? std::fopen(path, "rb") : nullptr);
  if (!file) return kResultFileNotFound;
  const int chunk = ChunkSize(blockSize, encodingType);
  if (blockSize <= 0 || chunk <= 0) return kResultNoMemory;
  // The packing works in place, so the block buffer is also the encoder's
  // work space; it holds the largest encoded block with room to spare.
  const size_t capacity = 2 * static_cast<size_t>(blockSize);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[capacity]);
  if (!buffer) return kResultNoMemory;
  std::span<uint8_t> block(buffer.get(), capacity);
  const int32_t timeout = int32_t{seconds} * 100;

  bool anySent = false;
  int lastSent = 0;  // data bytes of the block sent last
  bool endSent = false;
  int carried = -1;  // a byte read behind a ^Z, for the next block
  for (;;) {
    int offset = 0;
    if (carried >= 0) block[offset++] = static_cast<uint8_t>(carried);
    size_t got =
        std::fread(block.data() + offset, 1, static_cast<size_t>(chunk - offset), file.get());
    int n = static_cast<int>(got);
    if (std::ferror(file.get())) {
      // A file that cannot be read to its end must not be sent as if it
      // ended there: the receiver would store a cut-off card as complete.
      ReportStatus(kLevelTrace, kMsgNone, "the card data file can't be read");
      return kResultFileNotFound;
    }
    if (n > 0 || carried >= 0) {
      // A carried byte is data even when the file has nothing behind it.
      n += offset;
      carried = -1;
      ReportStatus(kLevelTrace, kMsgNone, "we read %d bytes", n);
      if (block[n - 1] == kCtrlZ) {
        int next = std::fgetc(file.get());
        if (std::ferror(file.get())) {
          ReportStatus(kLevelTrace, kMsgNone, "the card data file can't be read");
          return kResultFileNotFound;
        }
        if (next != EOF) {
          ReportStatus(kLevelTrace, kMsgNone, "^Z is not at end of file");
          carried = next;
        } else {
          ReportStatus(kLevelTrace, kMsgNone, "eating the ^Z");
          --n;
        }
      }
    } else if (!endSent && (!anySent || lastSent == chunk)) {
      endSent = true;
      n = 0;
    } else {
      file.reset();
      ReportStatus(kLevelStep, kMsgTransmissionSuccessful);
      return kResultOk;
    }

    // Counted as sent, after any ^Z was dropped: a short block is the end,
    // and no empty block follows it.
    lastSent = n;
    anySent = true;
    if (EncodeBlock(block, n, key, encodingType) != 0) return kResultNoMemory;
    ReportStatus(kLevelTrace, kMsgNone, "after encryption, length = %d", n);
    int16_t r = SendAndConfirm(block.data(), n, tries, timeout);
    if (r != kResultOk) return r;
  }
}

}  // namespace plov
