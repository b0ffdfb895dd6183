#pragma once
// The CUPS client library, loaded only when a CUPS printer is used: the card
// then starts without mapping it (and the dozens of libraries it pulls in),
// and a machine without it simply has no CUPS printers.

#include <cups/cups.h>

namespace host {

struct CupsLibrary {
  decltype(&::httpClose) httpClose;
  decltype(&::httpConnect2) httpConnect2;
  decltype(&::httpSetTimeout) httpSetTimeout;
  decltype(&::httpAssembleURI) httpAssembleURI;
  decltype(&::cupsServer) cupsServer;
  decltype(&::cupsEncryption) cupsEncryption;
  decltype(&::cupsLastError) cupsLastError;
  decltype(&::cupsDoRequest) cupsDoRequest;
  decltype(&::cupsCreateJob) cupsCreateJob;
  decltype(&::cupsStartDocument) cupsStartDocument;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData;
  decltype(&::cupsFinishDocument) cupsFinishDocument;
  decltype(&::cupsCancelJob2) cupsCancelJob2;
  decltype(&::cupsGetDefault2) cupsGetDefault2;
  decltype(&::ippPort) ippPort;
  decltype(&::ippDelete) ippDelete;
  decltype(&::ippNewRequest) ippNewRequest;
  decltype(&::ippAddInteger) ippAddInteger;
  decltype(&::ippAddString) ippAddString;
  decltype(&::ippAddStrings) ippAddStrings;
  decltype(&::ippFindAttribute) ippFindAttribute;
  decltype(&::ippGetBoolean) ippGetBoolean;
  decltype(&::ippGetCount) ippGetCount;
  decltype(&::ippGetInteger) ippGetInteger;
  decltype(&::ippGetStatusCode) ippGetStatusCode;
  decltype(&::ippGetString) ippGetString;
};

// The loaded library, or null when it cannot be loaded (asked once).
const CupsLibrary* LoadCupsLibrary();

}  // namespace host
