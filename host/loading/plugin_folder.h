#pragma once
// Which Wavelark.so wavelark-export loads when --plugin names none. In the build tree it
// is the one beside the program. Installed, the library's folder belongs to root, and the
// plug-in keeps Wavelark.ini beside the path it was loaded by: so the program loads it
// through a link in the user's own plug-in folder, and the settings there are the user's.
#include <string>

// $XDG_DATA_HOME/wavelark, or $HOME/.local/share/wavelark when XDG_DATA_HOME is unset,
// empty or relative (such a value is to be ignored). Empty when home is not absolute either.
std::string UserPluginFolder(const char* xdgDataHome, const char* home);

// Makes folder (each missing folder with mode 0700, private as user data should be) and in
// it Wavelark.so, a symbolic link to installed; a link that points elsewhere is replaced,
// anything else of that name is left alone and refused. false with a one-line reason.
bool LinkUserPlugin(const std::string& folder, const std::string& installed, std::string* link, std::string* error);

// The plug-in to load: requested when given; else Wavelark.so beside the program; else
// the installed library through the user's link. When there is none, the path beside the
// program, for the caller's "no plug-in at". false only when the link cannot be made;
// *path is then the installed library.
bool ChoosePluginPath(const std::string& requested, std::string* path, std::string* error);
