// orvlink: the library's panel operations from the command line, one record
// a line, exit status 0 on success.
//
//   orvlink probe ADDRESS            status probe: prints 0, 1 or 2
//   orvlink test ADDRESS             connection test: prints 0 or 1
//   orvlink identity ADDRESS         machine code, MD5 value, word 3, word 4
//   orvlink scan                     one "ADDRESS<TAB>HOSTNAME" line per panel
//   orvlink pictures ADDRESS FOLDER  downloads into the temporary directory

#include <OrvMonitorDLL.h>

#include <cstdio>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: orvlink probe|test|identity ADDRESS | scan | pictures ADDRESS FOLDER\n");
    return 2;
}

int probe(std::string address) {
    int result = LinkEtherTest(&address);
    std::printf("%d\n", result);
    return result == 0 ? 1 : 0;
}

int test(std::string address) {
    int result = LinkEtherTest2(&address);
    std::printf("%d\n", result);
    return result == 1 ? 0 : 1;
}

int identity(std::string address) {
    std::string machineCode, md5Value, out3, out4;
    if (LinkEther(&address, machineCode, md5Value, out3, out4) == 0) {
        std::fprintf(stderr, "orvlink: no connection to %s\n", address.c_str());
        return 1;
    }
    std::printf("machine-code\t%s\nmd5\t%s\nword3\t%s\nword4\t%s\n", machineCode.c_str(), md5Value.c_str(),
                out4.c_str(), out3.c_str());
    return md5Value.empty() ? 1 : 0;
}

int scan() {
    std::list<ScanHmi> found;
    int result = SacnEthDevice(found);
    for (const ScanHmi& panel : found)
        std::printf("%s\t%s\n", panel.IPAddr.c_str(), panel.HostName.c_str());
    return result == 1 ? 0 : 1;
}

int pictures(std::string address, std::string folder) {
    int result = SavePicToFolder(&address, &folder);
    std::printf("%d\n", result);
    return result == 1 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string verb = argv[1];
    if (verb == "scan" && argc == 2)
        return scan();
    if (argc == 3 && verb == "probe")
        return probe(argv[2]);
    if (argc == 3 && verb == "test")
        return test(argv[2]);
    if (argc == 3 && verb == "identity")
        return identity(argv[2]);
    if (argc == 4 && verb == "pictures")
        return pictures(argv[2], argv[3]);
    return usage();
}
