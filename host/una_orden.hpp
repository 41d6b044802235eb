#pragma once
// zr-orden's one-shot form: zr-orden NAME [ARGS_JSON] [--conceder PATH]... [--dialogo PATH|--cancelar]...

#include "driver_orden.hpp"

namespace zurvo {

// Grants and queues what the options say, sends the one call and waits for its
// reply; the run's status.
int modo_una_orden(Driver& d, int argc, char** argv);

}  // namespace zurvo
