#pragma once
// The two invitations to register.

namespace plov {

// 1 "Register Now", 2 "Register Later", 0 Escape.
int AskRegisterNow();
// 1 "I'll register now", 2 "Don't bother me again", 0 Escape.
int AskLastChance();

}  // namespace plov
