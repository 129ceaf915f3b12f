// A user of the library reaches its public header and none of its inner pieces.

#include <OrvMonitorDLL.h>

#if __has_include(<SocketLayer.h>) || __has_include(<PanelProtocol.h>) || __has_include(<platform/SocketCalls.h>) ||     \
    __has_include(<NarrowText.h>)
#error "the library's private headers must not be includable through its target"
#endif
