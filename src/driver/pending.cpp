#include "driver/pending.h"

#include "driver/delivery.h"

namespace plov {

// The forms are not part of the program yet: an accepted invitation ends the
// run through the exit path.
bool FormsAvailable() {
  return false;
}
int RunRegistrationForms(const char*) {
  return 1;
}
void WriteCardText(RunState&) {}
int TransmitCard(RunState&) {
  return 101;
}
int PrintCardText(RunState&) {
  return 101;
}
int16_t StatusCallback(int16_t) {
  return 0;
}

}  // namespace plov
