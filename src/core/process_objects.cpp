// The process-wide objects of the middle layers, created by static initialisers in this one
// file so that they come into being in a fixed order, before any window exists. They live until
// the process ends and are never released.
#include "brokers/http_client_broker.h"
#include "core/logger.h"
#include "core/static.h"

Logger* GundraLog = new Logger;
Static* myclass = new Static;
HttpClientBroker* clientBroker = new HttpClientBroker;
