# ZORVEL Farnolt Pro: every target installs what is missing first (scripts/bootstrap).
SHELL := /bin/bash
JOBS  := $(shell nproc)

.PHONY: run test build lint bench fuzz bootstrap front natif clean

bootstrap:
	@scripts/bootstrap

front: bootstrap
	npx vite build

natif: front
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZORVEL_TESTS=OFF
	cmake --build build -j$(JOBS)

build: natif

run: build
	@scripts/run

test: bootstrap
	@scripts/test-all

lint: bootstrap
	npx eslint .
	scripts/lint-couches
	npx tsc --noEmit -p .
	clang-format --dry-run -Werror $$(git ls-files 'host/*.cpp' 'host/*.hpp')

bench: build
	@scripts/bench

fuzz: front
	@scripts/fuzz 300

clean:
	rm -rf dist build build-asan build-resultats build-fuzz
