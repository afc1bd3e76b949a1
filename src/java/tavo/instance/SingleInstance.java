package tavo.instance;

import java.io.DataInputStream;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.function.BiConsumer;

/**
 * Receives the starts that a tavo launcher with {@code singleinstance} forwards to the running
 * application.
 *
 * <p>When a second start of the launcher finds the first one running, it sends the first one
 * its current directory and its arguments and ends. The running launcher hands each such message
 * to Java through a pipe whose full name ({@code \\.\pipe\...}) it puts in the environment
 * variable {@code TAVO_INSTANCE_PIPE}. {@link #listen} opens that pipe and reads it.
 *
 * <p>The pipe carries messages: a 4-byte little-endian length N (1 to 262144), then N bytes: a
 * kind byte and the body. Kind 1 is a forwarded start, its body UTF-8 fields each followed by a
 * zero byte: the directory, then the arguments. Other kinds are skipped. The launcher's sources
 * state the format in full ({@code src/products/InstanceMessageFormat.h}).
 */
public final class SingleInstance {
    private static final String THREAD_NAME = "tavo-instance";
    private static final String PIPE_VARIABLE = "TAVO_INSTANCE_PIPE";
    private static final int MAX_MESSAGE = 256 * 1024;
    private static final byte FORWARDED_START = 1;

    // Between two clients the launcher's pipe is briefly busy: opening it is
    // tried again, for this long in all, in these steps.
    private static final long OPEN_PATIENCE_MILLIS = 2000;
    private static final long OPEN_STEP_MILLIS = 50;

    // The pipe has one reader: set by the call that opened it, for good.
    private static final AtomicBoolean listening = new AtomicBoolean();

    private SingleInstance() {}

    /**
     * Starts receiving forwarded starts, if this application was started by a launcher with
     * {@code singleinstance}.
     *
     * <p>Returns {@code true} when the environment variable {@code TAVO_INSTANCE_PIPE} names a
     * pipe and it was opened. From then on one daemon thread, named {@code tavo-instance}, calls
     * {@code listener} once for each forwarded start, in the order they came, with the second
     * start's current directory and an unmodifiable list of its arguments (empty when it had
     * none). Resolve relative arguments against the directory. The listener runs on that thread,
     * not on a GUI's event thread. A listener that throws has its stack trace printed on
     * {@code System.err} and is still called for the next start.
     *
     * <p>Returns {@code false}, and does nothing else, when the variable is not set or empty
     * (the application was not started by such a launcher), when the pipe cannot be opened
     * (it is tried for up to two seconds, since a pipe can be busy for a moment), and on every
     * call after one that returned {@code true} or while another call is opening the pipe: the
     * pipe has one reader. A call after one that returned {@code false} tries again.
     *
     * <p>What comes through the pipe never throws. A message of a kind this library does not
     * know, a start that is not UTF-8 or not a list of fields, and one whose directory is not a
     * valid path here are skipped. A message whose length is 0 or larger than 256 KiB, or that is
     * cut short, ends the listening, as the end of the pipe and a read error do; the thread then
     * ends.
     *
     * @param listener called with the directory and the arguments of each forwarded start
     * @return whether this call started listening
     * @throws NullPointerException if {@code listener} is null
     */
    public static boolean listen(BiConsumer<Path, List<String>> listener) {
        Objects.requireNonNull(listener, "listener");
        String name = System.getenv(PIPE_VARIABLE);
        if (name == null || name.isEmpty() || !listening.compareAndSet(false, true)) {
            return false;
        }
        InputStream pipe = open(name);
        if (pipe == null) {
            listening.set(false);
            return false;
        }
        Thread reader = new Thread(() -> receive(pipe, listener), THREAD_NAME);
        reader.setDaemon(true);
        reader.start();
        return true;
    }

    /** The pipe opened for reading, or null when it could not be opened in time. */
    private static InputStream open(String name) {
        long deadline = System.nanoTime() + OPEN_PATIENCE_MILLIS * 1_000_000;
        while (true) {
            try {
                return new FileInputStream(name);
            } catch (IOException e) {
                if (System.nanoTime() - deadline >= 0) {
                    return null;
                }
            }
            try {
                Thread.sleep(OPEN_STEP_MILLIS);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return null;
            }
        }
    }

    /** Reads messages until the pipe ends or breaks, handing each start to the listener. */
    private static void receive(InputStream pipe, BiConsumer<Path, List<String>> listener) {
        try (DataInputStream in = new DataInputStream(pipe)) {
            byte[] length = new byte[4];
            while (true) {
                in.readFully(length);
                int n = (length[0] & 0xff) | (length[1] & 0xff) << 8 | (length[2] & 0xff) << 16
                        | (length[3] & 0xff) << 24;
                // A length past 2 GiB reads as negative.
                if (n < 1 || n > MAX_MESSAGE) {
                    return;
                }
                byte[] message = new byte[n];
                in.readFully(message);
                if (message[0] == FORWARDED_START) {
                    deliver(message, listener);
                }
            }
        } catch (IOException e) {
            // The end of the pipe, a message cut short, or a read error: the
            // launcher is gone or the pipe can no longer be trusted.
        }
    }

    /** Hands a forwarded start (kind byte first) to the listener, unless it is malformed. */
    private static void deliver(byte[] message, BiConsumer<Path, List<String>> listener) {
        // Fields: at least the directory, the last one ended by its zero byte.
        if (message.length < 2 || message[message.length - 1] != 0) {
            return;
        }
        CharsetDecoder utf8 = StandardCharsets.UTF_8.newDecoder()
                .onMalformedInput(CodingErrorAction.REPORT)
                .onUnmappableCharacter(CodingErrorAction.REPORT);
        String text;
        try {
            // Without the last zero byte: the other zero bytes part the fields.
            text = utf8.decode(ByteBuffer.wrap(message, 1, message.length - 2)).toString();
        } catch (CharacterCodingException e) {
            return;
        }
        String[] fields = text.split("\0", -1);
        Path directory;
        try {
            directory = Paths.get(fields[0]);
        } catch (InvalidPathException e) {
            return;
        }
        List<String> arguments = Collections.unmodifiableList(
                Arrays.asList(Arrays.copyOfRange(fields, 1, fields.length)));
        try {
            listener.accept(directory, arguments);
        } catch (Throwable e) {
            e.printStackTrace();
        }
    }
}
