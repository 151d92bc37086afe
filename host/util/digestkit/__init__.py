"""Stand-in package of the host (tests and demo only)."""
