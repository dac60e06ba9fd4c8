// velmor-web-server: serves one folder over HTTP on 127.0.0.1 (or --address), for the demo game.
// The first line of standard output is the port listened on (0 on the command line picks
// a free one).
#include <CLI/CLI.hpp>
#include <httplib.h>

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
    CLI::App app{"velmor-web-server: serves a folder over HTTP on 127.0.0.1"};
    std::string root = ".";
    int port = 0;
    std::string address = "127.0.0.1";
    app.add_option("--root", root, "the folder to serve")->check(CLI::ExistingDirectory);
    app.add_option("--port", port, "the port; 0 picks a free one");
    app.add_option("--address", address, "the address to listen on (a private test network, as make check-network-faults makes)")
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    httplib::Server server;
    if (!server.set_mount_point("/", root)) {
        std::cerr << "velmor-web-server: cannot serve " << root << "\n";
        return 1;
    }
    int bound = port == 0 ? server.bind_to_any_port(address) : (server.bind_to_port(address, port) ? port : -1);
    if (bound < 0) {
        std::cerr << "velmor-web-server: cannot listen on " << address << ":" << port << "\n";
        return 1;
    }
    std::printf("%d\n", bound);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
