// Command goscan tokenizes a file with Go's own scanner (go/scanner) a number of times and
// prints the processor seconds the scanning took (garbage collection included) and the bytes
// scanned, as the reference the tokenizer benchmark compares against:
//
//	goscan <file> <rounds>  ->  <seconds> <bytes> <tokens>
package main

import (
	"fmt"
	"go/scanner"
	"go/token"
	"os"
	"strconv"
	"syscall"
	"time"
)

// cpuTime is the processor time the process has used so far, in all its threads.
func cpuTime() time.Duration {
	var ru syscall.Rusage
	syscall.Getrusage(syscall.RUSAGE_SELF, &ru)
	return time.Duration(ru.Utime.Nano() + ru.Stime.Nano())
}

func main() {
	src, err := os.ReadFile(os.Args[1])
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	rounds, _ := strconv.Atoi(os.Args[2])
	tokens := 0
	start := cpuTime()
	for r := 0; r < rounds; r++ {
		fset := token.NewFileSet()
		file := fset.AddFile("bench.go", -1, len(src))
		var s scanner.Scanner
		s.Init(file, src, nil, scanner.ScanComments)
		for {
			_, tok, _ := s.Scan()
			if tok == token.EOF {
				break
			}
			tokens++
		}
	}
	elapsed := (cpuTime() - start).Seconds()
	fmt.Printf("%g %d %d\n", elapsed, rounds*len(src), tokens)
}
