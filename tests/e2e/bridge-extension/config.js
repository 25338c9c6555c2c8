// The agent's bridge port; the desktop test writes its own copy with the port it listens on.
const BRIDGE_PORT = 43219;
