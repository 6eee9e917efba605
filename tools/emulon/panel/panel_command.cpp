/*
 * Opens one instrument, puts the JSON API over it and an HTTP server over that, prints the page's
 * address, then stays in the server's run until it returns.
 */
#include <iostream>

#include "access.h"
#include "command_error.h"
#include "commands.h"
#include "environment.h"
#include "http_server.h"
#include "panel_api.h"
#include "panel_instrument.h"
#include "trace/opt_in_variables.h"
#include "unit.h"

namespace emulon::cli {

void runPanel(const Settings& settings) {
    // The driver reads the seed at open, as it would from the user's environment.
    if (!settings.seed.empty()) setVariable(scenario::kSeedVariable, settings.seed);
    const std::string model = settings.model.empty() ? modelNames().at(0) : settings.model;

    // Locals are destroyed in reverse order: the server goes first, then the API with its worker,
    // and last the instrument both depend on.
    panel::PanelInstrument instrument(model, settings.scenarioFile);
    panel::PanelApi api(instrument, panel::newToken());
    std::unique_ptr<panel::HttpServer> server;
    try {
        server = std::make_unique<panel::HttpServer>(settings.listenAddress, settings.port, api, api.token());
    } catch (const std::runtime_error& error) {
        throw CommandError(kExitBadArguments, error.what());
    }
    // Must precede run(): requests are held to this address and port in their Host header.
    api.listeningOn(settings.listenAddress, server->port());
    if (settings.listenAddress != "127.0.0.1" && settings.listenAddress != "::1")
        std::cerr << "emulon: warning: listening on " << settings.listenAddress
                  << ": anyone who can reach that address and has the token can use the panel\n";
    // A colon means IPv6, which a URL needs in brackets: ::1 on port 8080 becomes [::1]:8080.
    const bool ipv6 = settings.listenAddress.find(':') != std::string::npos;
    std::cout << "panel: http://" << (ipv6 ? "[" + settings.listenAddress + "]" : settings.listenAddress) << ':'
              << server->port() << "/#token=" << api.token() << std::endl;
    server->run();
    std::cout.flush();
}

}  // namespace emulon::cli
