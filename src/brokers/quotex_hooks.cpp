// The one set of Quotex window hooks.
#include "brokers/quotex_hooks.h"

QuotexHooks QuotexWindowHooks;
