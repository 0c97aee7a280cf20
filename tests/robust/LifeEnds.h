#pragma once

// The states a life of the program ends in when one call of it fails, as the
// fault sweeps of both editions name them.

enum class Expect {
  Unnoticed,
  RetryFindsIt,
  BoxGone,
  StartupErrorBox,
  ScanErrorBox,
  FinalCloseFails
};

inline const char* Name(Expect e) {
  switch (e) {
    case Expect::Unnoticed:
      return "nothing to see";
    case Expect::RetryFindsIt:
      return "box's port skipped, retry finds it";
    case Expect::BoxGone:
      return "box gone, retry questions until Cancel";
    case Expect::StartupErrorBox:
      return "error box at start-up, stored window";
    case Expect::ScanErrorBox:
      return "error box during the scan, window open";
    case Expect::FinalCloseFails:
      return "final close raises, port released";
  }
  return "?";
}
