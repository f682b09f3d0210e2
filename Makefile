# Tavrin build entry points.  `make run` builds the program alone and starts
# the station, `make test` builds everything and runs every test; both
# install the Debian packages the build needs when missing.

BUILD_DIR ?= build
PREFIX    ?= /usr/local
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)

# One package a line, so that a new dependency is a one-line change.
DEB_PACKAGES := \
  cmake \
  g++ \
  make \
  pkg-config \
  libncurses-dev \
  libgtest-dev \
  libvterm-dev \
  portaudio19-dev \
  libsndfile1-dev \
  libliquid-dev \
  libfftw3-dev \
  libsystemd-dev \
  libhamlib-dev \
  libasound2-plugins
# What the tests and benchmarks run beside the program (independent keyed
# audio, a rig daemon, a sound server, a terminal multiplexer, the manual
# page's formatter, an ADIF reader's runtime, a contest logger reading the
# spot lines); `make run` does without them.
TEST_PACKAGES := \
  libhamlib-utils \
  tlf \
  groff \
  nodejs \
  tmux \
  ebook2cw \
  pulseaudio \
  pulseaudio-utils
FUZZ_PACKAGES := clang libclang-rt-14-dev
# What `make deb` and the package test need beyond the build.
PACKAGE_TOOLS := \
  debhelper \
  dpkg-dev \
  fakeroot \
  lintian \
  man-db

.PHONY: all deps build run test npm-tools bench install deb fuzz clean

all: build

deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing build dependencies:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; \
	  elif command -v sudo >/dev/null 2>&1; then SUDO="sudo"; \
	  else echo "Missing packages:$$missing -- install them as root (apt-get install$$missing)"; exit 1; fi; \
	  $$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq $$missing; \
	fi

$(BUILD_DIR)/CMakeCache.txt: CMakeLists.txt | deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX)

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the program and the station's help file: a first run does not wait
# for the test suite to build.
run: deps $(BUILD_DIR)/CMakeCache.txt station/cwhelp.dat
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tavrin
	cd station && ../$(BUILD_DIR)/tavrin $(ARGS)

# The help file follows the shipped one when that changes; a copy edited in
# the station folder since is newer and stays.
station/cwhelp.dat: data/cwhelp.dat
	@mkdir -p station
	cp data/cwhelp.dat $@

test: build
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(TEST_PACKAGES) $(PACKAGE_TOOLS)"
	@$(MAKE) --no-print-directory npm-tools
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# npm packages the tests use as independent readers, under the build folder;
# without npm (or the registry) the tests that need them skip with the reason.
NPM_TOOLS := \
  adif-parser-ts@0.7.7
npm-tools:
	@if [ -f $(BUILD_DIR)/node/node_modules/adif-parser-ts/package.json ]; then :; \
	elif command -v npm >/dev/null 2>&1; then \
	  npm install --silent --no-audit --no-fund --prefix $(BUILD_DIR)/node $(NPM_TOOLS) \
	    || echo "npm could not install $(NPM_TOOLS): the tests that read with them are skipped"; \
	else echo "npm not found: the tests that read with $(NPM_TOOLS) are skipped"; fi

bench: build
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(TEST_PACKAGES)"
	$(BUILD_DIR)/tavrin-bench keying
	$(BUILD_DIR)/tavrin-bench keying --load
	$(BUILD_DIR)/tavrin-bench keying --unprivileged
	$(BUILD_DIR)/tavrin-bench keying --unprivileged --load
	$(BUILD_DIR)/tavrin-bench keying --listen
	$(BUILD_DIR)/tavrin-bench receive
	$(BUILD_DIR)/tavrin-bench audio
	$(BUILD_DIR)/tavrin-bench log
	$(BUILD_DIR)/tavrin-bench writes
	$(BUILD_DIR)/tavrin-bench guard

# The program, its help file and its manual page; `make install
# PREFIX=$$HOME/.local` needs no root.
install: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tavrin
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# A Debian binary package of the program, in the build folder:
# $(BUILD_DIR)/tavrin_VERSION_ARCH.deb (`apt install ./build/tavrin_*.deb`).
deb: deps
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(PACKAGE_TOOLS)"
	DEB_BUILD_OPTIONS="parallel=$(JOBS)" fakeroot debian/rules binary DEB_DESTDIR=$(abspath $(BUILD_DIR))
	fakeroot debian/rules clean >/dev/null
	lintian --fail-on error $(BUILD_DIR)/tavrin_*.deb

fuzz:
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(FUZZ_PACKAGES)"
	./fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) obj-*
