"""A soak of drawn Python scripts that combine what users do with links,
run each in a child interpreter and report what went wrong
(python -m soak from the tests folder; scripts/soak.sh)."""
