"""Stand-in of the host's SCM package: the modules the driver extensions import relatively."""
