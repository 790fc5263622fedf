# The commands of the README.
.PHONY: demo test check fuzz bench clean
demo:
	sh scripts/demo.sh
test:
	sh scripts/test.sh
check:
	QUILLMAR_NO_INSTALL=1 sh scripts/test.sh
fuzz:
	sh scripts/fuzz.sh $(FUZZ_SECONDS)
bench:
	sh scripts/bench.sh
clean:
	rm -rf build build-asan build-tsan build-win build-fuzz build-bench
