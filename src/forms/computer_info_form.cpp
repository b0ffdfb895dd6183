// The computer information form: processor, memory and disk preset from the
// system inventory, the video card and four yes/no questions from lists.

#include "card/record.h"
#include "forms/computer_presets.h"
#include "forms/form_window.h"
#include "forms/forms.h"
#include "forms/pick_list.h"
#include "kit/kit.h"

namespace plov {

namespace {

// Declares fields 1 to 9 straight over the record's buffers, so typing lands in the record;
// ComputerInfoForm calls it again on every pass of its confirmation loop.
void DeclareComputerFields() {
  RegistrationRecord& r = TheRecord();
  // One three-place picture for all four yes/no fields, matching the FixedText<3> that PickYesNo
  // fills with "Yes" or "No ".
  const char* yesNo = "!E!***";
  kit::FormBegin(kFieldAttr, kCurrentFieldAttr, 9);
  WriteLabel(3, 5, "            CPU [       ]");
  DefineField(3, 22, r.cpu.data(), "!E!*******", 1);
  WriteLabel(4, 5, "   Memory (RAM) [    ] MB");
  DefineField(4, 22, r.memoryMb.data(), "!E!####", 2);
  WriteLabel(5, 5, "     Video Card [       ]");
  DefineField(5, 22, r.videoCard.data(), "!E!*******", 3);
  kit::FieldHooks(PickVideoCard, nullptr);
  WriteLabel(6, 5, "     Sound Card [                     ]");
  DefineField(6, 22, r.soundCard.data(), "!E!*********************", 4);
  WriteLabel(7, 5, "        Windows [   ]");
  DefineField(7, 22, r.windows.data(), yesNo, 5);
  // The first template argument is the field's row plus one and becomes the bottom of the list:
  // for row 7, K is 8, so the list spans FormTopRow()+5 to FormTopRow()+8.
  kit::FieldHooks(PickYesNo<8, &RegistrationRecord::windows>, nullptr);
  WriteLabel(8, 5, "          Modem [   ]");
  DefineField(8, 22, r.modem.data(), yesNo, 6);
  kit::FieldHooks(PickYesNo<9, &RegistrationRecord::modem>, nullptr);
  WriteLabel(9, 5, "   CD-ROM drive [   ]");
  DefineField(9, 22, r.cdRom.data(), yesNo, 7);
  kit::FieldHooks(PickYesNo<10, &RegistrationRecord::cdRom>, nullptr);
  WriteLabel(10, 5, "       Joystick [   ]");
  DefineField(10, 22, r.joystick.data(), yesNo, 8);
  kit::FieldHooks(PickYesNo<11, &RegistrationRecord::joystick>, nullptr);
  WriteLabel(11, 5, "Hard Disk Space [    ] MB total.");
  DefineField(11, 22, r.hardDiskMb.data(), "!E!####", 9);
}

}  // namespace

void ComputerInfoForm() {
  OpenFormWindow(6, 14, 50);
  WriteFormHeader("Please provide the following information about", "your computer. ");
  // Preset once, before the loop, so after an N answer the form shows what was typed rather than
  // the inventory values again.
  PresetComputerFields();
  do {
    DeclareComputerFields();
    kit::FormKeySource(PlainKeySource, nullptr);
    // Editing starts at field 1 on every pass.
    kit::FormRun(1);
  } while (ConfirmationLine() != 'Y');
  kit::CloseWindow();
}

}  // namespace plov
