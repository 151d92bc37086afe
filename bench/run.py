"""Runs every bench_*.py in this folder (or those named on the command line)."""
import importlib.util
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
names = sys.argv[1:] or sorted(f[:-3] for f in os.listdir(here) if f.startswith("bench_") and f.endswith(".py"))
for name in names:
    spec = importlib.util.spec_from_file_location(name, os.path.join(here, name + ".py"))
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    print(f"== {name}", flush=True)
    mod.main()
