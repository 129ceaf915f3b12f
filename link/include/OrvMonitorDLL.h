#pragma once

// Public interface of the OrvMonitorDLL library: the panel list file and the
// operations that talk to HMI panels on TCP port 9001.
//
// Every narrow string that crosses this interface is UTF-8 on Linux, whatever
// the locale (the ANSI code page on Windows); paths go to the file system as the
// bytes they are. No exception leaves these functions: what would throw inside
// becomes the failure result.
//
// Each panel operation opens a socket of its own and closes it before it
// returns, so all of them may run on any threads at the same time; callers
// need no serialising. No panel can hold a call longer than these bounds, on
// the send side as on the receive side, however it trickles:
//   status probe, connection test, identity link: 1 s to connect, then 3 s
//     for the whole exchange;
//   picture download: 1 s to connect; each picture's header and name within
//     3 s of asking; its content at 64 KiB/s or more, measured over every 3 s
//     (192 KiB per window, or the rest of the file), so a large but steady
//     transfer finishes; at most 10000 files and 1 GiB.
// A call that reaches its bound returns its failure result, leaves nothing
// half-written and releases its socket.

#include <list>
#include <string>

#if defined(_WIN32)
#if defined(ORVMONITORDLL_BUILD)
#define ORVMONITORDLL_API __declspec(dllexport)
#else
#define ORVMONITORDLL_API __declspec(dllimport)
#endif
#else
#define ORVMONITORDLL_API __attribute__((visibility("default")))
#endif

// One monitored panel.
struct HMIInfo {
    std::string IPAddr;
    std::string MachineCode;
    std::string MD5Value;
    std::string Remarks;
};

// One panel found by a network search.
struct ScanHmi {
    std::string IPAddr;
    std::string HostName;
};

// Appends the records of the list file at *path to `list`. 1 when the file was
// read and has its root element, else 0 with `list` unchanged.
ORVMONITORDLL_API int LoadHMIInfoFromXml(std::string* path, std::list<HMIInfo>& list);

// Writes `list` to the list file at *path, keeping everything else the file
// holds. The file is replaced atomically; an existing file that cannot be
// parsed is first kept as "<path>.bad" (or ".bad.N"). 1 on success, 0 when
// nothing was written.
ORVMONITORDLL_API int SaveHMIInfoToXml(std::string* path, std::list<HMIInfo>& list);

// Status probe: 0 no connection (or cancelled), 1 the panel reports a non-zero
// status, 2 connected but the status is zero or did not arrive whole in time.
ORVMONITORDLL_API int LinkEtherTest(std::string* address);

// Connection test: 1 when a TCP connection to the panel could be made, else 0.
ORVMONITORDLL_API int LinkEtherTest2(std::string* address);

// Identity link: 0 no connection, or the answer did not end within the bound
// (or was cancelled), and then the outputs are untouched; else 1, also when
// the panel closed early. When the panel's identity text has
// exactly four space-separated words w0 w1 w2 w3: out1 = w0 (machine code),
// out2 = w1 (MD5 value), out3 = w3, out4 = w2. Otherwise the outputs are
// left as they were.
ORVMONITORDLL_API int LinkEther(std::string* address, std::string& out1, std::string& out2, std::string& out3,
                                std::string& out4);

// Searches the local /24 network for panels and appends one record per host
// that accepts a connection on port 9001, in ascending address order.
// 1 when at least one record was appended. Every address waits at most 1 s
// for its connection, and a host is asked for its name as soon as it accepts;
// each host's name exchange takes at most 1 s in total, however it trickles.
// At most half the process's descriptor limit is open at once, and every
// host is found whatever that limit (a short limit makes the search longer).
ORVMONITORDLL_API int SacnEthDevice(std::list<ScanHmi>& found);

// Text at this interface: narrow strings are UTF-8 on Linux (the ANSI code page
// on Windows), wide text is UTF-16. Invalid input becomes U+FFFD; nothing is
// turned into '?'.
ORVMONITORDLL_API std::string WideToNarrow(const std::u16string& wide);
ORVMONITORDLL_API std::u16string NarrowToWide(const std::string& narrow);

// Ends every panel operation that is in progress when it is called (status
// probe, connection test, identity link, picture download, search, the probe
// of many panels) within a few milliseconds, each with its failure result (0;
// a download leaves nothing behind, a search appends nothing, the probe of many
// panels reports "cancelled" for every panel it had not finished), releasing
// its sockets. Operations started afterwards are not
// affected. For a window that closes, or drops a row whose probe is in flight.
ORVMONITORDLL_API void CancelPanelOperations();

// Downloads the panel's pictures into <picture cache>/<*folder>/img and
// decodes the .svg ones (in chunks: memory does not grow with a picture's
// size). The picture cache is the temporary directory (TMPDIR), or, when that
// directory is open to every user as /tmp is, the folder "orvmonitor-<uid>"
// inside it, owned by the user with mode 0700 (refused otherwise). A folder
// that already exists is taken as complete: 1 without connecting. 1 after the
// panel said it has no more pictures; 0 when no connection was made, the folder
// name is not a plain name, or the transfer broke off (time-out, reset, close,
// a bound reached, cancel): then nothing is left behind and the next call
// connects again.
ORVMONITORDLL_API int SavePicToFolder(std::string* address, std::string* folder);

// The folder SavePicToFolder fills for *folder (its pictures are in its "img"):
// <picture cache>/<*folder>, as narrow text. Empty when the folder name is not a
// plain name or the picture cache cannot be used.
ORVMONITORDLL_API std::string PictureFolderPath(std::string* folder);

// One local IPv4 network that can be searched.
struct LocalNetwork {
    std::string Name;    // interface, "eth1"
    std::string Address; // its address, "10.1.2.7"
    std::string Network; // the /24 searched, "10.1.2.0/24"
};

// Each up, non-loopback IPv4 interface, in the order SacnEthDevice considers them: the first is the one it
// searches. 1 when at least one was appended.
ORVMONITORDLL_API int LocalNetworks(std::list<LocalNetwork>& networks);

// Searches the /24 given as "A.B.C.0/24" (or any address A.B.C.D in it) exactly as SacnEthDevice searches its
// default one. 1 when at least one record was appended; 0 also when the text is not a network.
ORVMONITORDLL_API int SacnEthDeviceOn(std::string* network, std::list<ScanHmi>& found);

// One panel's status probe, as LinkEtherTestEach reports it.
struct PanelProbe {
    std::string IPAddr;
    int Status = 0;      // as LinkEtherTest: 0 no connection, 1 non-zero status, 2 zero status or no answer
    double Seconds = 0;  // from the start of the connection to the end of the exchange
    std::string Failure; // why: "" (status 1), "status 0", "no answer", "refused", "timed out",
                         // "unreachable", "not an address", "no descriptor", "cancelled"
};

// The status probe of LinkEtherTest, of every address at once on the calling thread: the same request and
// the same bounds (1 s for the connection, then 3 s for the whole exchange), so the call takes at most about
// 4 s however many addresses are given, as long as half the process's descriptor limit covers them (more
// addresses wait for a free descriptor). Appends one record per address, in the order given. 1 when addresses
// were given and every panel answered with status 1.
ORVMONITORDLL_API int LinkEtherTestEach(const std::list<std::string>& addresses, std::list<PanelProbe>& probes);
