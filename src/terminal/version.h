// The program's version, as the login, update and About windows show it.
#pragma once

inline constexpr const char* kProgramVersion = "3.0.0";
