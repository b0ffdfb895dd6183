#pragma once
// Pieces every form is built from: its window, header lines, label lines
// with their fields, and the confirmation line.

namespace plov {

// Field options every form field is declared with.
inline constexpr unsigned kFormFieldOptions = 0x0A00;  // left-justify, cut trailing blanks

inline constexpr unsigned char kFormTextAttr = 0x1B;
inline constexpr unsigned char kFormHeaderAttr = 0x1E;
inline constexpr unsigned char kFieldAttr = 0x1E;
inline constexpr unsigned char kCurrentFieldAttr = 0x71;

// Opens the form window from its top row, height and width (centred across
// the screen, framed, shadowed) and records its top row.
void OpenFormWindow(int top, int height, int width);

// The two header lines at rows 0 and 1.
void WriteFormHeader(const char* line0, const char* line1);

// Writes a label line at (row, labelCol) in the window text colour.
void WriteLabel(int row, int labelCol, const char* label);

// Declares a form field with the options every form uses.
void DefineField(int row, int col, char* buffer, const char* picture, int number);

// Fields 1 to 7 of the personal and the required-information forms: first
// and last name, two address lines, city, state and ZIP, with their label
// lines; the city takes cityPicture (the forms differ there). The ZIP is
// upper-cased once it is declared.
void DeclareNameAndAddressFields(const char* cityPicture);

inline constexpr const char* kNamePicture = "!E!MMMMMMMMMMMMMMMMMMMMM";
inline constexpr const char* kAny21Picture = "!E!*********************";

// Turns the letters of the record's ZIP to upper case (done whenever the ZIP
// field is declared, so a typed lower-case letter shows in upper case the
// next time a form shows it).
void UpperCaseZip();

// Asks "Is this information correct?" in its own window; returns 'Y', 'N' or
// 0 for Escape.
char ConfirmationLine();

}  // namespace plov
