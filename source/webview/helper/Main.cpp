// The browser helper: started by the plug-in with its command channel on descriptor 3, its event
// channel on descriptor 4 and the plug-in's process id as the one argument.

#include "BrowserHelper.h"

int main (int argc, char** argv)
{
    return pendrift::webview::BrowserHelper::run (argc, argv);
}
