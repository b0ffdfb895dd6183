// Entry forms: FormBegin / FieldDefine / FieldHooks / FormKeySource build a
// form on the current window, FormRun runs it until it ends, stores the
// fields a key changed and discards it. CurrentFieldText gives hooks the
// text of the field being edited.

#include <utility>
#include <vector>

#include "kit/form_field.h"
#include "kit/kit.h"
#include "kit/kit_state.h"
#include "kit/window_stack.h"
#include "pc/scoped_impl.h"

namespace kit {

namespace {

using form::Field;

struct Form {
  uint8_t fieldAttr = 0x1E;
  uint8_t currentAttr = 0x71;
  int capacity = 0;
  std::vector<Field> fields;
  KeySource source = nullptr;
  uint16_t* endKey = nullptr;
  bool lastDefined = false;  // the field declared last joined the form
};

class Runner;

}  // namespace

// The form being defined, and the one running (a hook may define and run
// another, which then has its own).
struct FormState {
  Form building;
  Runner* running = nullptr;
};

namespace {

Form& Building() {
  return pc::Scoped<FormState>::Current().building;
}
Runner*& Running() {
  return pc::Scoped<FormState>::Current().running;
}

char emptyText[form::kTextCapacity] = {};

class Runner {
 public:
  explicit Runner(Form&& f) : form_(std::move(f)) {}

  int Run(int startField);
  char* CurrentText() { return cur_ < 0 ? nullptr : Current().data(); }

 private:
  Field& Current() { return form_.fields[static_cast<size_t>(cur_)]; }
  int Count() const { return static_cast<int>(form_.fields.size()); }

  void Draw(int index);
  void ShowCursorAt();
  void Arrive(int index, int pos);
  bool LeaveChecks();
  void RunExit();
  void Go(int target);
  void End();
  void Handle(uint16_t code);
  bool HandleCommand(uint16_t code);
  void HandleMovement(uint16_t scan);
  bool HandleControl(uint8_t ch);
  void TypeChar(char ch);
  void EmptyLaterFields();

  Form form_;
  int cur_ = -1;
  int pos_ = 0;
  bool insert_ = false;
  bool done_ = false;
  bool store_ = true;
};

void Runner::Draw(int index) {
  Field& f = form_.fields[static_cast<size_t>(index)];
  uint8_t attr = index == cur_ && !done_ ? form_.currentAttr : form_.fieldAttr;
  int slot = 0;
  const std::vector<char>& columns = f.picture.columns;
  for (size_t c = 0; c < columns.size(); ++c) {
    int col = f.col + static_cast<int>(c);
    if (columns[c] != '\0') {  // literals always stand in the field attribute
      WriteInterior(f.row, col, static_cast<uint8_t>(columns[c]), form_.fieldAttr);
    } else {
      WriteInterior(f.row, col, static_cast<uint8_t>(f.text[static_cast<size_t>(slot++)]), attr);
    }
  }
}

void Runner::ShowCursorAt() {
  Field& f = Current();
  if (f.width() == 0) return;
  PlaceCursor(f.row, f.col + f.picture.slotColumn[static_cast<size_t>(pos_)]);
}

// The cursor arrives in a field: overwrite mode, the entry hook runs, and
// whatever it left in the text is shown.
void Runner::Arrive(int index, int pos) {
  int previous = cur_;
  cur_ = index;
  if (previous >= 0 && previous != index) Draw(previous);
  pos_ = pos;
  insert_ = false;
  Draw(cur_);
  ShowCursorAt();
  Field& f = Current();
  if (f.entry != nullptr) {
    f.entry();
    f.Normalize();
    Draw(cur_);
    ShowCursorAt();
  }
}

// What leaving a field asks: leading blanks go, and text a key changed must
// fit the picture. On a misfit the cursor stays, on the offending character.
bool Runner::LeaveChecks() {
  Field& f = Current();
  if (f.options & kFieldLeftJustify) f.LeftJustify();
  Draw(cur_);
  if (f.changed) {
    int bad = f.FirstMisfit();
    if (bad >= 0) {
      pos_ = bad;
      ShowCursorAt();
      return false;
    }
  }
  return true;
}

void Runner::RunExit() {
  Field& f = Current();
  if (f.exit == nullptr) return;
  f.exit();
  f.Normalize();
  Draw(cur_);
}

// A move to another field; a move past the last or before the first ends
// the form, and then the exit hook runs once more as the form ends in it.
void Runner::Go(int target) {
  if (!LeaveChecks()) return;
  RunExit();
  if (target < 0 || target >= Count()) {
    End();
    return;
  }
  Arrive(target, 0);
}

void Runner::End() {
  if (!LeaveChecks()) return;
  for (int i = 0; i < Count(); ++i) {
    Field& f = form_.fields[static_cast<size_t>(i)];
    int bad = f.changed ? f.FirstMisfit() : -1;
    if (bad >= 0) {
      RunExit();
      Arrive(i, bad);
      return;
    }
  }
  RunExit();
  done_ = true;
}

void Runner::EmptyLaterFields() {
  for (int i = cur_ + 1; i < Count(); ++i) {
    Field& f = form_.fields[static_cast<size_t>(i)];
    if (f.BlankFrom(0)) f.changed = true;
    Draw(i);
  }
}

void Runner::TypeChar(char ch) {
  Field& f = Current();
  int w = f.width();
  if (w == 0) return;
  bool startOfWord = pos_ == 0 || f.text[static_cast<size_t>(pos_ - 1)] == ' ';
  char c = form::Convert(f.picture.slots[static_cast<size_t>(pos_)], ch, startOfWord);
  if (c == 0) return;
  if (insert_) {
    if (!f.InsertAt(pos_, c)) return;
  } else {
    f.text[static_cast<size_t>(pos_)] = c;
  }
  f.changed = true;
  if (pos_ == w - 1) {
    Draw(cur_);
    Go(cur_ + 1);  // the field is full: on to the next one
    return;
  }
  ++pos_;
}

// A key: a command of the form, a movement, a control character or a
// character typed into the field.
void Runner::Handle(uint16_t code) {
  if (code == 0 || HandleCommand(code)) return;
  auto ch = static_cast<uint8_t>(code & 0xFF);
  if (ch == 0 || ch == 0xE0) {
    HandleMovement(static_cast<uint16_t>(code & 0xFF00));
  } else if (!HandleControl(ch) && ch >= 32) {
    TypeChar(static_cast<char>(ch));
  }
}

// The keys known by their whole code: leaving a field or the form, deleting
// backwards. False for any other key.
bool Runner::HandleCommand(uint16_t code) {
  Field& f = Current();
  switch (code) {
    case key::kEnter:
    case key::kPadEnter:
      if (cur_ == Count() - 1) {
        End();
      } else {
        Go(cur_ + 1);
      }
      return true;
    case key::kCtrlEnter:
      End();
      return true;
    case key::kTab:
      Go(cur_ + 1);
      return true;
    case key::kShiftTab:
      Go(cur_ - 1);
      return true;
    case key::kEscape:
      if (!f.picture.escapeOff) {
        done_ = true;
        store_ = false;
      }
      return true;
    case key::kBackspace:
      if (pos_ > 0) {
        --pos_;
        if (f.DeleteRange(pos_, pos_ + 1)) f.changed = true;
      }
      return true;
    case key::kCtrlBackspace: {
      int from = f.PreviousWordStart(pos_);
      if (f.DeleteRange(from, pos_)) f.changed = true;
      pos_ = from;
      return true;
    }
    default:
      return false;
  }
}

// A key without a character (its scan code alone): moving within the field
// and between fields, insert mode, deleting forwards.
void Runner::HandleMovement(uint16_t scan) {
  Field& f = Current();
  int w = f.width();
  int last = w > 0 ? w - 1 : 0;
  switch (scan) {
    case key::kUp:
      Go(cur_ - 1);
      return;
    case key::kDown:
      Go(cur_ + 1);
      return;
    case key::kLeft:
      if (pos_ > 0) {
        --pos_;
      } else {
        Go(cur_ - 1);
      }
      return;
    case key::kRight:
      if (pos_ < last) ++pos_;
      return;
    case key::kHome:
      pos_ = 0;
      return;
    case key::kEnd:
      pos_ = f.EndPosition();
      return;
    case key::kInsert:
      insert_ = !insert_;
      return;
    case key::kDelete:
      if (f.DeleteRange(pos_, pos_ + 1)) f.changed = true;
      return;
    case key::kCtrlLeft:
      pos_ = f.PreviousWordStart(pos_);
      return;
    case key::kCtrlRight: {
      int next = f.NextWordStart(pos_);
      pos_ = next < w ? next : f.EndPosition();
      return;
    }
    case key::kCtrlHome:
      if (cur_ != 0) Go(0);
      return;
    case key::kCtrlEnd:
      if (cur_ != Count() - 1) Go(Count() - 1);
      return;
    default:
      return;  // function keys, Alt keys and the rest mean nothing here
  }
}

// The control characters that edit the field; false for any other character.
bool Runner::HandleControl(uint8_t ch) {
  Field& f = Current();
  int w = f.width();
  int last = w > 0 ? w - 1 : 0;
  switch (ch) {
    case key::kCtrlT & 0xFF:
      if (f.DeleteRange(pos_, f.NextWordStart(pos_))) f.changed = true;
      return true;
    case key::kCtrlU & 0xFF:
      if (f.BlankFrom(pos_)) f.changed = true;
      return true;
    case key::kCtrlY & 0xFF:
      if (f.BlankFrom(pos_)) f.changed = true;
      EmptyLaterFields();
      return true;
    case key::kCtrlR & 0xFF:
      f.Load();
      f.changed = false;
      if (pos_ > last) pos_ = last;
      return true;
    default:
      return false;
  }
}

int Runner::Run(int startField) {
  for (Field& f : form_.fields) f.Load();
  for (int i = 0; i < Count(); ++i) Draw(i);
  int start = startField - 1;
  if (start < 0 || start >= Count()) start = 0;
  uint16_t code = 0;
  Arrive(start, 0);
  while (!done_) {
    code = form_.source != nullptr ? form_.source() : NextKey();
    Handle(code);
    if (done_) break;
    Draw(cur_);
    ShowCursorAt();
  }
  Draw(cur_);
  if (form_.endKey != nullptr) *form_.endKey = code;
  if (!store_) return 1;
  for (const Field& f : form_.fields)
    if (f.changed) f.Store();
  return 0;
}

}  // namespace

void FormBegin(uint8_t fieldAttr, uint8_t currentAttr, int fieldCount) {
  Form& building = Building();
  building = Form{};
  building.fieldAttr = fieldAttr;
  building.currentAttr = currentAttr;
  building.capacity = fieldCount > 0 ? fieldCount : 0;
  building.fields.reserve(static_cast<size_t>(building.capacity));
}

void FieldDefine(const FieldSpec& field) {
  Form& building = Building();
  building.lastDefined = false;
  if (static_cast<int>(building.fields.size()) >= building.capacity) return;
  Field f;
  f.row = field.row;
  f.col = field.col;
  f.buffer = field.buffer;
  f.picture = form::ParsePicture(field.picture);
  f.options = field.options;
  f.number = field.number;
  if (f.width() == 0) return;  // nothing could ever be typed or stored
  building.fields.push_back(std::move(f));
  building.lastDefined = true;
}

void FieldHooks(Hook entry, Hook exit) {
  Form& building = Building();
  if (!building.lastDefined) return;
  building.fields.back().entry = entry;
  building.fields.back().exit = exit;
}

void FormKeySource(KeySource source, uint16_t* endKey) {
  Form& building = Building();
  building.source = source;
  building.endKey = endKey;
}

int FormRun(int startField) {
  Form& building = Building();
  if (building.fields.empty()) return 1;
  Runner runner(std::move(building));
  building = Form{};
  // The runner is current for exactly as long as it runs, however it ends.
  struct Current {
    Runner* outer;
    explicit Current(Runner* r) : outer(Running()) { Running() = r; }
    ~Current() { Running() = outer; }
  } current(&runner);
  return runner.Run(startField);
}

char* CurrentFieldText() {
  Runner* running = Running();
  char* text = running != nullptr ? running->CurrentText() : nullptr;
  return text != nullptr ? text : emptyText;
}

}  // namespace kit

template class pc::Scoped<kit::FormState>;
