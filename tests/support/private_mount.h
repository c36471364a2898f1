#pragma once
// A test's own file systems: a child process with a mount namespace of its own, where
// the test may mount a small tmpfs that nothing outside the child sees.
#include <functional>

// Runs body in such a child. body returns false when a mount it needs fails; it checks
// what it runs with the usual expectations, which the child prints. In the test, a
// failure in the child is a failure; the test is skipped when it does not run as root,
// when the namespace cannot be had, or when body could not mount (IsSkipped() then).
void InPrivateMountNamespace(const std::function<bool()>& body);
