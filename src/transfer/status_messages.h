#pragma once
// The status messages a transmission reports, by name. The values are the
// message codes the status callback receives (in code mode the program sees
// only these numbers), so they never change; the texts are in the message
// table of status.cpp.

namespace plov {

enum StatusMessage : int {
  kMsgNone = 0,  // traces and keyboard polls carry no message
  kMsgCantInitializeCom = 100,
  kMsgCantResetCom = 102,
  kMsgLookingForModem = 104,
  kMsgSwitchingRate = 106,
  kMsgDialing = 107,
  kMsgFoundModem = 108,
  kMsgSearchingConnectRate = 109,
  kMsgDialFailed = 111,
  kMsgLogonIdAndPassword = 114,
  kMsgReadingLogin = 115,
  kMsgSendingLoginVerification = 117,
  kMsgPasswordsDontMatch = 119,
  kMsgLoggingIn = 121,
  kMsgNoLoginVerification = 123,
  kMsgWaitingForLoginVerification = 125,
  kMsgLoginVerified = 127,
  kMsgReceivingTo = 200,
  kMsgTransmitting = 201,
  kMsgAsciiUnsupported = 203,
  kMsgZmodemUnsupported = 205,
  kMsgExt1Unsupported = 207,
  kMsgExt2Unsupported = 209,
  kMsgProtocolUnsupported = 211,
  kMsgPlovProtocol = 213,
  kMsgWritingReceiveBuffer = 215,
  kMsgWaitingForBlock = 217,
  kMsgBlockTimeout = 219,
  kMsgReceptionComplete = 221,
  kMsgBytesReceived = 222,
  kMsgBadBuffer = 223,
  kMsgPartialFile = 224,
  kMsgTransmissionSuccessful = 225,
  kMsgTransmissionFailed = 227,
  kMsgNoCarrier = 301,
  kMsgHangingUp = 303,
  kMsgDtrHungUp = 305,
  kMsgSendingEscape = 307,
  kMsgModemOk = 309,
  kMsgPhoneHungUp = 311,
  kMsgPhoneNotHungUp = 313,
  kMsgAlreadyHungUp = 315,
  kMsgRegistrationSuccessful = 401,
  kMsgErrorOpening = 500,
  kMsgNoModem = 501,
  kMsgErrorWriting = 502,
  kMsgAborting = 503,
  kMsgNotLoggedIn = 505,
  kMsgRegistrationFailed = 507,
  kMsgFileTooLarge = 509,
};

}  // namespace plov
