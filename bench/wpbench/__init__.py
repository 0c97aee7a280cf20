"""The measurements of bench/run, a module for each thing measured."""
