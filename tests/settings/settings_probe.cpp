// A library with nothing in it: the settings tests load copies of it so that a module
// whose folder is a test's own temporary folder exists.
int SettingsProbe() { return 1; }
