#pragma once
// Under -q, what the plug-in and its writer say on standard error while the export runs
// (a notice in the plug-in's message box, a value the writer changed) is held back, and
// shown only when the export fails, where it tells why. The stop signals' lines still
// reach standard error at once.
class HeldMessages {
 public:
  // Begins holding: standard error goes to a file in memory. Nothing is held when that
  // file cannot be made.
  HeldMessages();
  // Ends holding; what was held is shown when `show`.
  void End(bool show);
  ~HeldMessages();
  HeldMessages(const HeldMessages&) = delete;
  HeldMessages& operator=(const HeldMessages&) = delete;

 private:
  int saved_ = -1;  // standard error as it was
  int held_ = -1;
};
