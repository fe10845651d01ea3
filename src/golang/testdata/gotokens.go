// Command gotokens prints the tokens and errors that Go's own scanner (go/scanner) finds in each
// file named on its standard input (one name a line), for the tokenizer tests to compare against.
// Literals and messages are printed in hexadecimal, so that nothing depends on which characters
// this Go release considers printable:
//
//	F <file>
//	T <byte offset> <token> <hex literal>
//	E <byte offset> <hex message>
package main

import (
	"bufio"
	"fmt"
	"go/scanner"
	"go/token"
	"os"
)

func main() {
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	names := bufio.NewScanner(os.Stdin)
	for names.Scan() {
		name := names.Text()
		src, err := os.ReadFile(name)
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(1)
		}
		fmt.Fprintf(out, "F %s\n", name)
		fset := token.NewFileSet()
		file := fset.AddFile(name, -1, len(src))
		var s scanner.Scanner
		s.Init(file, src, func(pos token.Position, msg string) {
			fmt.Fprintf(out, "E %d %x\n", pos.Offset, msg)
		}, scanner.ScanComments)
		for {
			pos, tok, lit := s.Scan()
			fmt.Fprintf(out, "T %d %s %x\n", file.Offset(pos), tok, lit)
			if tok == token.EOF {
				break
			}
		}
	}
}
