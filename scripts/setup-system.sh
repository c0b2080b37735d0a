#!/usr/bin/env bash
# Installs the system packages the C++ tests need (GoogleTest), when missing.
set -euo pipefail
if [ -f /usr/include/gtest/gtest.h ]; then exit 0; fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq libgtest-dev >/dev/null
