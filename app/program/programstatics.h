// The program's application object, built at its place among the static
// objects and destroyed at process exit.
#pragma once

namespace korvelconnect {

class KorvelConnectApp;

extern KorvelConnectApp* theApp;

}  // namespace korvelconnect
