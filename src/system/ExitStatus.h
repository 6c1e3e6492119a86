#pragma once

// The program's exit statuses, in the sysexits style that scripts test for.
namespace ExitStatus {
inline constexpr int Ok = 0;
inline constexpr int Usage = 64;       // a wrong command line, a setting refused
inline constexpr int BadProfile = 65;  // a profile with a bad line
inline constexpr int NoInput = 66;     // a profile that cannot be read
inline constexpr int Unavailable = 69; // the port did not open, or went away
inline constexpr int IoError = 74;     // a send that did not reach the port, a failed write
} // namespace ExitStatus
