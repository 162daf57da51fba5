// The browser helper as the end-to-end tests build it: the shipped helper plus the script socket
// through which they read the page. Only the test copy of the bundle holds it.

#include "e2e/helper/ScriptSocket.h"
#include "webview/helper/BrowserHelper.h"

#include <memory>

int main (int argc, char** argv)
{
    std::unique_ptr<pendrift::test::ScriptSocket> socket;
    return pendrift::webview::BrowserHelper::run (argc, argv, [&socket] (WebKitWebView* view)
                                                  { socket = std::make_unique<pendrift::test::ScriptSocket> (view); });
}
